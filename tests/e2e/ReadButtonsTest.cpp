// Every read button against a fresh simulated module: its field shows the
// module's value. Channel CH7 (a 0~20mA input) so that the channel offset
// and the AD readings' MAV are both exercised.

#include "WindowOverSim.h"

using namespace velt::test;

namespace {

constexpr char kWhole[] = "^[0-9]+$";
constexpr char kSignedWhole[] = "^-?[0-9]+$";
constexpr char kTenths[] = "^-?[0-9]+(\\.[0-9])?$";
constexpr char kClockText[] = "^[0-9]+年[0-9]+月[0-9]+日[0-9]+时[0-9]+分[0-9]+秒$";
constexpr char kMilliamps[] = "^-?[0-9]+\\.[0-9]{3}mA$";

struct ReadRow {
    const char* button;
    const char* field;
    const char* shows;        // pattern of the field after the reply; lists as "#<entry>"
    const char* mav = nullptr; // pattern of MAV, for the AD readings
};

// IN_Type is read before the AD readings: MAV is worked out from it.
const ReadRow kReads[] = {
    {"Command20", "fhGPRSaddr", "^1$"},
    {"Command7", "bt", "^#5$"}, // 9600
    {"Command65", "usart_stop", "^#0$"},
    {"Command55", "usart_PS", "^#0$"},
    {"Command29", "random_ID", kWhole},
    {"Command37", "device_Temp", kTenths},
    {"Command62", "dateaddr", "^0$"},
    {"Command19", "baocuntime", "^10$"},
    {"Command33", "readtime", kClockText},
    {"Command36", "listnum", "^0$"},
    {"Command9", "Conversion_data", kTenths},
    {"Command10", "Conversion_H", "^100$"},
    {"Command12", "Conversion_L", "^0$"},
    {"Command2", "Fullset", "^0$"},
    {"Command28", "ERRoutdata", "^-204\\.8$"},
    {"Command30", "IN_Type", "^#14$"}, // 0~20mA
    {"Command25", "UP_speed", "^#5$"},
    {"Command35", "disp_Type", "^#1$"},
    {"Command32", "CH_data16Bit", kWhole, kMilliamps},
    {"Command39", "CH_data16BitX2", kWhole, kMilliamps},
    {"Command40", "CH_data16BitVORTAN", kSignedWhole, kMilliamps},
};

class ReadButtons : public WindowOverSim {};

} // namespace

TEST_F(ReadButtons, EachFillsItsFieldWithTheModulesValue)
{
    start();
    sim->enter("CHx", QStringLiteral("#6"));
    for (const ReadRow& row : kReads) {
        SCOPED_TRACE(row.button);
        sim->blank(row.field);
        sim->enter("MAV", QStringLiteral("---"));
        const int from = sim->monitorLineCount();
        ASSERT_TRUE(sim->press(row.button)) << "no reply";
        EXPECT_EQ(sim->receivedSince(from).size(), 1);
        EXPECT_TRUE(matches(sim->shown(row.field), row.shows)) << sim->shown(row.field).toStdString();
        if (row.mav) {
            EXPECT_TRUE(matches(sim->shown("MAV"), row.mav)) << sim->shown("MAV").toStdString();
        }
    }
    EXPECT_TRUE(sim->messages().empty());
}
