/*
 * Checks that a failed position read ends a window frame read before the size is asked, unless
 * both parts are requested, by counting the size reads in the simulated call log.
 */
#include <gtest/gtest.h>

#include "support/StoreDesktop.h"
#include "tracking/AXWindowReads.h"

namespace qv {
namespace {

using AXWindowReadsTest = testing::StoreDesktopWithDocs;

TEST_F(AXWindowReadsTest, OnlyTheDragReadAsksTheSizeOfAWindowWhosePositionDoesNotRead) {
    const AXElement window = simAX.windowElement(doc);
    failRead(window, "AXPosition");
    auto sizeReads = [&] {
        size_t n = 0;
        for (const SimCall& call : sim.callsNamed("AXUIElementCopyAttributeValue"))
            n += (*call.args.asArray())[1] == Value::string("AXSize");
        return n;
    };
    sim.callLog.clear();
    EXPECT_EQ(copyAXFrame(simAX, window), std::nullopt);
    EXPECT_EQ(sizeReads(), 0u);
    EXPECT_EQ(copyAXFrame(simAX, window, AXFrameAsk::both), std::nullopt);
    EXPECT_EQ(sizeReads(), 1u);
}

}  // namespace
}  // namespace qv
