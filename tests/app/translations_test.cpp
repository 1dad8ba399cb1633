#include "app/translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "app/qt_desktop_services.h"

namespace {

// The texts of the buttons of the program's message box, read while it is open, then closed.
QStringList buttonsOfAShownMessageBox() {
    QStringList texts;
    QTimer poll;
    poll.setInterval(10);
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()) continue;
            for (QAbstractButton* button : box->buttons()) texts.append(button->text());
            box->done(0);
            return;
        }
        // Bounded: whatever else is open ends the wait with no texts.
        if (++polls > 500)
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    poll.start();
    lc::QtMessageBox().show(QStringLiteral("复制成功"));
    return texts;
}

TEST(ChineseTranslations, TheMessageBoxButtonReadsQueDing) {
    lc::installChineseTranslations(*QCoreApplication::instance());
    const QStringList buttons = buttonsOfAShownMessageBox();
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
}

}  // namespace
