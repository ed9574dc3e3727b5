/*
 * Drives SingleInstance over real Unix sockets in a throwaway folder. The first start for an id
 * becomes the running instance and listens. A later start with the same id connects and passes its
 * arguments, working folder and startup id over, which the running side takes with accept_one
 * after polling listen_fd. The tests also check that a socket left by a released instance does not
 * block the next start and that malformed messages are dropped while the listener keeps going.
 * Finally, folders that are open to others, symlinked or impossible to create are refused.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace orvi::shell {
namespace {
namespace fs = std::filesystem;
constexpr const char* kId = "app.orvi.test";

// Owns a fresh folder made by mkdtemp and removes it with its contents when the test ends.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/orvi-si-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// The running instance's loop: waits for a connection and takes it.
std::optional<HandOver> accept_within(SingleInstance& running, int ms) {
  pollfd p{running.listen_fd(), POLLIN, 0};
  // Gives nothing when no connection arrives within ms milliseconds or poll fails, so a test can
  // expect that nothing was handed over.
  if (poll(&p, 1, ms) != 1) return std::nullopt;
  return running.accept_one();
}

TEST(single_instance, a_later_start_hands_its_arguments_folder_and_startup_id_over) {
  TempDir dir;
  SingleInstance running;
  auto first = running.start(dir.path, kId, {{"orvi"}, "/"});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, SingleInstance::Role::running);
  struct stat st {};
  ASSERT_EQ(stat((dir.path / kId).c_str(), &st), 0);
  // The per-id folder is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The second start runs on another thread so that this one is free to accept the connection it
  // makes.
  auto later = std::async(std::launch::async, [&] {
    SingleInstance second;
    return second.start(dir.path, kId,
                        {{"orvi", "--minimized", "x y"}, "/home/someone", "menu-42_TIME1234"});
  });
  auto got = accept_within(running, 5000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->args, (std::vector<std::string>{"orvi", "--minimized", "x y"}));
  EXPECT_EQ(got->cwd, "/home/someone");
  EXPECT_EQ(got->startup_id, "menu-42_TIME1234");
  auto role = later.get();
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, SingleInstance::Role::handed_over);
}

TEST(single_instance, a_released_instance_lets_the_next_start_run_over_the_stale_socket) {
  TempDir dir;
  {
    SingleInstance gone;
    ASSERT_EQ(*gone.start(dir.path, kId, {}), SingleInstance::Role::running);
  }  // the socket file stays behind, nobody listens
  // The socket file outlives its instance, so the next start has to tell a dead socket from a live
  // one.
  ASSERT_TRUE(fs::exists(dir.path / kId / "instance.sock"));
  SingleInstance next;
  auto role = next.start(dir.path, kId, {});
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, SingleInstance::Role::running);
}

TEST(single_instance, a_peer_that_sends_garbage_is_dropped_and_the_instance_keeps_listening) {
  TempDir dir;
  SingleInstance running;
  ASSERT_TRUE(running.start(dir.path, kId, {}));
  for (std::string garbage :
       {std::string("not json\n"), std::string("{\"args\":5}\n"), std::string(70 * 1024, 'a')}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, running.socket_path().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The write happens on another thread so that a large send filling the socket buffer cannot
    // stall this thread before it accepts.
    std::thread writer(
        [fd, garbage] { (void)!send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL); });
    EXPECT_FALSE(accept_within(running, 5000));
    writer.join();
    char ack[4];
    EXPECT_LE(recv(fd, ack, sizeof ack, 0), 0);  // no acknowledgement for a non-hand-over
    close(fd);
  }
  // After all three, a proper hand-over still arrives, which shows the listener outlived them.
  auto later = std::async(std::launch::async, [&] {
    SingleInstance second;
    return second.start(dir.path, kId, {{"again"}, "/"});
  });
  auto got = accept_within(running, 5000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->args, std::vector<std::string>{"again"});
  EXPECT_TRUE(later.get());
}

TEST(single_instance, refuses_folders_it_cannot_trust_or_make) {
  TempDir dir;
  fs::create_directory(dir.path / kId);
  chmod((dir.path / kId).c_str(), 0755);
  SingleInstance open_folder;
  auto a = open_folder.start(dir.path, kId, {});
  ASSERT_FALSE(a);
  EXPECT_NE(a.error().find("is not a private folder"), std::string::npos);

  fs::remove(dir.path / kId);
  // A symlink in place of the folder is refused as well, here one pointing at the world-writable
  // /tmp.
  fs::create_directory_symlink("/tmp", dir.path / kId);
  SingleInstance linked;
  EXPECT_FALSE(linked.start(dir.path, kId, {}));

  SingleInstance missing;
  auto m = missing.start((dir.path / "no" / "such").string(), kId, {});
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find("cannot create"), std::string::npos);
  SingleInstance none;
  // An empty base folder fails too.
  EXPECT_FALSE(none.start("", kId, {}));
}

TEST(single_instance, this_process_hand_over_is_its_own_command_line) {
  auto h = current_process_hand_over();
  ASSERT_FALSE(h.args.empty());
  // The test binary's own name shows in the first argument.
  EXPECT_NE(h.args[0].find("shell_core_tests"), std::string::npos);
  EXPECT_EQ(h.cwd, fs::current_path().string());
}
}  // namespace
}  // namespace orvi::shell
