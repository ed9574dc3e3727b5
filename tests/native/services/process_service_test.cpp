/*
 * Tests the restart operation of ProcessService. A real run of the restart probe checks that the
 * process re-executes itself with the same pid and arguments, and that the instance is released
 * before the exec. A program path that does not exist yields the exec error after the release hook
 * ran once. An "exit" operation is not handled.
 */
#include "shell/services/process_service.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support.hpp"

extern char** environ;

namespace orvi::shell::services {
namespace {
TEST(process_service, restart_releases_the_instance_then_the_new_image_runs_as_the_instance) {
  test::TempDir dir;
  ::setenv("ORVI_PROBE_DIR", dir.path.c_str(), 1);
  ::unsetenv("ORVI_PROBE_GEN");
  std::string program = ORVI_RESTART_PROBE;
  char arg[] = "--minimized";
  char* argv[] = {program.data(), arg, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Same process, new image, same arguments; the socket was free for it.
  auto p = std::to_string(pid);
  // Both images log the same pid because exec keeps the process; "released" sits between them, so
  // the release ran before the second image bound its socket.
  EXPECT_EQ(
      test::read_file(dir.file("log")),
      "pid=" + p + " gen=0 args: --minimized\nreleased\npid=" + p + " gen=1 args: --minimized\n");
}

TEST(process_service, a_failed_exec_answers_with_the_cause) {
  test::FakeHost host;
  ProcessService s(host.host(), "/nonexistent/orvi-zovezoda");
  EXPECT_EQ(test::call(s, host, "restart").error(),
            "could not restart the program: No such file or directory");
  // released counts calls to release_before_exec; it is 1 even though the exec failed, so the
  // release comes before the exec is tried.
  EXPECT_EQ(host.released, 1);
}

TEST(process_service, has_no_exit) {
  test::FakeHost host;
  ProcessService s(host.host());
  // handle returns false for an operation the service does not take, and the callback must never
  // be called.
  EXPECT_FALSE(s.handle("exit", {{"code", 0}}, [](CommandResult) { ADD_FAILURE(); }));
  EXPECT_EQ(host.released, 0);
}
}  // namespace
}  // namespace orvi::shell::services
