#pragma once
// The simulated module as its own process on one end of a socat pair; the
// test's side opens the other end (pair.endA()).

#include "support/SimProcess.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <memory>

namespace velt::test {

class SimOnSocat : public ::testing::Test {
protected:
    void startSim(const QStringList& extra = {})
    {
        ASSERT_TRUE(pair.ok()) << "socat is needed for this test";
        sim = std::make_unique<SimProcess>(QStringList{"--device", QString::fromStdString(pair.endB())} + extra);
        ASSERT_TRUE(sim->ready()) << sim->errors().toStdString();
    }
    void TearDown() override
    {
        if (sim) {
            EXPECT_TRUE(sim->stop()) << sim->errors().toStdString();
        }
        pair.stop();
    }

    SocatPair pair;
    std::unique_ptr<SimProcess> sim;
};

} // namespace velt::test
