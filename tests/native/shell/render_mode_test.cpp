/*
 * Checks the render mode choice in two parts: which driver names count as a processor rasteriser,
 * and how a forcing variable, an always-software variable and the EGL driver name combine into
 * software or GPU drawing. The second test also requires choice_without_driver to agree with
 * choose_render_mode whenever it gives an answer. This lets the driver be queried only when the
 * environment leaves the question open.
 */
#include "shell/render_mode.hpp"

#include <gtest/gtest.h>

namespace orvi::shell {
namespace {
TEST(render_mode, software_drivers_are_mesas_processor_rasterisers) {
  struct Case {
    const char* driver;
    bool software;
  };
  // Matching ignores case, as LLVMpipe shows, and an empty name counts as hardware.
  for (const Case& c : {Case{"llvmpipe", true}, Case{"softpipe", true}, Case{"swrast", true},
                        Case{"kms_swrast", true}, Case{"LLVMpipe", true}, Case{"iris", false},
                        Case{"radeonsi", false}, Case{"i965", false}, Case{"nouveau", false},
                        Case{"virtio_gpu", false}, Case{"", false}}) {
    SCOPED_TRACE(c.driver);
    EXPECT_EQ(is_software_driver(c.driver), c.software);
  }
}

TEST(render_mode, the_variable_forces_either_path_else_the_environment_and_driver_decide) {
  using M = RenderMode;
  struct Case {
    const char* forced;
    const char* always_software;
    std::optional<std::string> driver;
    M expected;
  };
  for (const Case& c : {
           // The rows show the rules. A forced gpu or software, in any case, wins over everything
           // else. Any other forced value, such as fast or the empty string, falls through to the
           // always-software variable, where only 1 or true switch to software. Failing both, the
           // driver decides, and no EGL at all means software.
           Case{nullptr, nullptr, "llvmpipe", M::software},
           Case{nullptr, nullptr, "iris", M::gpu},
           // A driver that cannot name itself is no Mesa driver: a vendor's hardware one.
           Case{nullptr, nullptr, "", M::gpu},
           // No EGL at all: WebKit draws on the processor.
           Case{nullptr, nullptr, std::nullopt, M::software},
           Case{"gpu", nullptr, "llvmpipe", M::gpu},
           Case{"GPU", "1", std::nullopt, M::gpu},
           Case{"software", nullptr, "iris", M::software},
           Case{"fast", nullptr, "iris", M::gpu},
           Case{"", nullptr, "llvmpipe", M::software},
           Case{nullptr, "1", "iris", M::software},
           Case{nullptr, "true", "iris", M::software},
           Case{nullptr, "0", "iris", M::gpu},
           Case{nullptr, "false", "iris", M::gpu},
           Case{nullptr, "", "iris", M::gpu},
       }) {
    SCOPED_TRACE(std::string(c.forced ? c.forced : "(unset)") + " / " +
                 (c.always_software ? c.always_software : "(unset)") + " / " +
                 c.driver.value_or("(no EGL)"));
    RenderInputs inputs{c.forced, c.always_software, c.driver};
    EXPECT_EQ(choose_render_mode(inputs), c.expected);
    // The environment alone decides exactly when the driver plays no part.
    auto without = choice_without_driver(inputs);
    // An empty optional means the environment leaves it open and the driver must be asked, so the
    // result is only compared when one is given.
    if (without) {
      EXPECT_EQ(*without, c.expected);
    }
  }
  EXPECT_FALSE(choice_without_driver({nullptr, nullptr, std::nullopt}));
  // An unrecognised forced value together with an always-software of 0 settles nothing, so the
  // driver is still needed.
  EXPECT_FALSE(choice_without_driver({"fast", "0", std::nullopt}));
  EXPECT_EQ(render_mode_name(RenderMode::software), "software");
  EXPECT_EQ(render_mode_name(RenderMode::gpu), "gpu");
}
}  // namespace
}  // namespace orvi::shell
