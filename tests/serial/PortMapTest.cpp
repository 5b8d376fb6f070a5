#include "serial/PortMap.h"
#include "serial/QtSerialLibrary.h"

#include <gtest/gtest.h>

using namespace velt;

TEST(PortMap, PresentDevicesTakeFreeNumbersUsbFirstThenAcmThenTheRest)
{
    const PortMap map({}, {"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyAMA0"});
    EXPECT_EQ(map.devicePath(1), "/dev/ttyUSB2");
    EXPECT_EQ(map.devicePath(2), "/dev/ttyUSB10");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyACM0");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyAMA0");
    EXPECT_EQ(map.devicePath(5), "/dev/ttyS0");
    EXPECT_EQ(map.devicePath(6), "");
}

TEST(PortMap, ExplicitEntriesWinAndTheirNumbersAndDevicesAreSkipped)
{
    const PortMap map({{1, "/tmp/link"}, {3, "/dev/ttyUSB1"}, {0, "/dev/bad"}, {101, "/dev/bad"}},
                      {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"});
    EXPECT_EQ(map.devicePath(1), "/tmp/link");
    EXPECT_EQ(map.devicePath(2), "/dev/ttyUSB0");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyUSB1");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyACM0");
    EXPECT_EQ(map.devicePath(0), "");
    EXPECT_EQ(map.entries().size(), 4u);
}

TEST(PortMap, AnOverrideLastsForTheRunOnly)
{
    PortMap map({}, {"/dev/ttyUSB0"});
    map.setOverride(1, "/tmp/sim");
    EXPECT_EQ(map.devicePath(1), "/tmp/sim");
}

TEST(PortMap, OnlyPseudoTerminalsCountAsVirtual)
{
    EXPECT_FALSE(QtSerialLibrary::isVirtualDevice("/dev/null"));
    EXPECT_FALSE(QtSerialLibrary::isVirtualDevice("/nonexistent"));
    EXPECT_TRUE(QtSerialLibrary::isVirtualDevice("/dev/ptmx"));
}
