// The window's questions, reports and error boxes leave room in the title bar for their caption.
#include "app/application.h"
#include "app/message_boxes.h"
#include "base/error.h"
#include "modal_script.h"

#include <QApplication>
#include <QStyle>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The least width a title bar needs for the caption beside the window's icon and three buttons.
int titleBarWidth(const QWidget& box)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(box.windowTitle())
           + 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
}

TEST(MessageBoxCaptions, EveryBoxIsWideEnoughForItsCaption)
{
    QWidget owner;
    MessageBoxes boxes(&owner);
    struct Case {
        const char* what;
        std::function<void()> show;
        QString caption;
    };
    const Case cases[] = {
        {"a short report", [&] { boxes.report(QStringLiteral("处理完毕！"), QStringLiteral("提示"), data::ReportIcon::None); },
         QStringLiteral("提示")},
        {"a short question",
         [&] { boxes.askOkCancel(QStringLiteral("继续？"), QStringLiteral("警告")); }, QStringLiteral("警告")},
        {"a long caption over a short text",
         [&] { boxes.report(QStringLiteral("好"), QStringLiteral("一个比正文长得多的标题文字"), data::ReportIcon::Information); },
         QStringLiteral("一个比正文长得多的标题文字")},
        {"an error of a handler", [] { showUncaughtError(base::Error(QStringLiteral("错误"))); },
         QCoreApplication::applicationName()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int width = 0;
        int needed = 0;
        ModalScript script;
        script.then([&](QWidget* box) {
            width = box->width();
            needed = titleBarWidth(*box);
            ModalScript::press(QMessageBox::Ok)(box);
        });
        c.show();
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, c.caption);
        EXPECT_GE(width, needed);
    }
}

} // namespace
