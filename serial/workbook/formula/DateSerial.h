#pragma once

#include <string_view>

#include "common/RegionalSettings.h"

namespace vantrel::workbook::formula {

// Serial day numbers of the workbook's date systems as the formula functions count them (the
// calendar and the epochs are in common/RegionalFormat.h). In the 1900 system 1 is 1 January
// 1900 and 60 is 29 February 1900, a day that never was but that workbooks count; in the 1904
// system 0 is 1 January 1904. Years run to 9999.
class DateSerial {
  public:
    // DATE(year, month, day): a year below 1900 counts from 1900, months and days beyond their
    // range move into the next or previous month or year. False when outside 0..9999-12-31.
    static bool fromDate(double year, double month, double day, bool date1904, double& serial);
    // The calendar date of a serial's whole part; false for a negative or too large serial.
    // Serial 0 in the 1900 system is "0 January 1900".
    static bool toDate(double serial, bool date1904, int& year, int& month, int& day);
    // A date, a time or both written as the regional settings read them
    // (regional::readDateTime), as a serial; a date without year is in `year`, and a date
    // before 1900 is refused. hasDate tells whether a date part was read.
    static bool parseRegional(std::string_view text, const RegionalSettings& settings, int year,
                              bool date1904, double& serial, bool& hasDate);
    // The serial of a local date and time.
    static double fromDateTime(int year, int month, int day, int hour, int minute, double second,
                               bool date1904);
};

}  // namespace vantrel::workbook::formula
