// The peer check of the interoperability tests: a missing peer fails them
// when CI runs.
#include "fixtures/peers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(PeerCheck, MissingPeerFailsUnderCi) {
    const char* before = std::getenv("CI");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    setenv("CI", "true", 1);
    EXPECT_NONFATAL_FAILURE(
        EXPECT_FALSE(fixtures::peerPresent("/nonexistent/peer", "peer-package")),
        "apt-get install peer-package");
    EXPECT_TRUE(fixtures::peerPresent("/bin/sh", "dash"));
    if (saved)
        setenv("CI", saved->c_str(), 1);
    else
        unsetenv("CI");
}

}  // namespace
