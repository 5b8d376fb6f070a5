#pragma once
// Where the documentation's pictures go: the folder VELT_SCREENSHOT_DIR
// names. Without it the picture tests skip.

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace velt::test {

class ScreenshotFolder {
public:
    bool wanted() const { return !path_.isEmpty(); }
    void save(const QImage& image, const char* name) const
    {
        EXPECT_TRUE(image.save(path_ + QLatin1Char('/') + QString::fromUtf8(name))) << name;
    }

private:
    QString path_ = qEnvironmentVariable("VELT_SCREENSHOT_DIR");
};

} // namespace velt::test
