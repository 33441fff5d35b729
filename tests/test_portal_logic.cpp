// The portal conversation and the PipeWire stream without any toolkit,
// inside tests/portal/with-portal.sh: what the portal hands back and the
// pixels read from the node; and a session bus without a portal.
#include "capture/pipewire_stream.h"
#include "capture/portal_screencast.h"
#include "glib_wait.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

namespace
{

struct Outcome
{
    std::optional<PortalShare> share;
    std::optional<PortalFailure> failure;
    std::string why;
    bool Answered() const { return share || failure; }
};

PortalScreenCast::Callbacks Record(Outcome& outcome)
{
    return {[&outcome](PortalShare share) { outcome.share = share; },
            [&outcome](PortalFailure failure, const std::string& why) {
                outcome.failure = failure;
                outcome.why = why;
            },
            [] {}};
}

TEST(PortalLogic, TheSharedNodesPicturesAreRead)
{
    const char* node = std::getenv("TARVION_TEST_NODE");
    if (!node)
        GTEST_SKIP() << "not inside tests/portal/with-portal.sh";
    Outcome outcome;
    PortalScreenCast portal(Record(outcome));
    portal.Ask({false, ""});
    ASSERT_TRUE(WaitFor([&] { return outcome.Answered(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(outcome.share) << outcome.why;
    EXPECT_EQ(portal.Version(), 4u);
    EXPECT_EQ(outcome.share->node, static_cast<uint32_t>(std::atoi(node)));
    EXPECT_EQ(outcome.share->width, 1280);
    EXPECT_EQ(outcome.share->height, 720);
    EXPECT_FALSE(outcome.share->restoreToken.empty());

    PipeWireStream stream;
    std::string why;
    ASSERT_TRUE(stream.Open(outcome.share->remoteFd, outcome.share->node, nullptr, &why)) << why;
    ASSERT_TRUE(WaitFor([&] { return stream.Received() > 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(stream.Width(), 1280);
    EXPECT_EQ(stream.Height(), 720);

    // The last pixels of the picture, as picture rows of blue, green, red and
    // an unused byte.
    unsigned char picture[2 * 2 * 4] = {};
    ASSERT_TRUE(stream.CopyVisible(PixelRect{1278, 718, 2, 2}, picture, 8));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((std::vector<int>{picture[i * 4], picture[i * 4 + 1], picture[i * 4 + 2]}),
                  (std::vector<int>{0, 255, 0}));
    // A region reaching past the picture is not read.
    EXPECT_FALSE(stream.CopyVisible(PixelRect{1279, 0, 2, 2}, picture, 8));
}

TEST(PortalLogic, NoPortalOnTheBusIsMissing)
{
    const char* real = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = real ? real : "";
    // A bus that is not there: the portal is missing, not refused.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvion-bus", 1);
    Outcome outcome;
    {
        PortalScreenCast portal(Record(outcome));
        portal.Ask({true, "token"});
        ASSERT_TRUE(WaitFor([&] { return outcome.Answered(); }, std::chrono::seconds(20)));
    }
    if (real)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(*outcome.failure, PortalFailure::Missing);
    EXPECT_NE(outcome.why.find("no session bus"), std::string::npos) << outcome.why;
}
}
