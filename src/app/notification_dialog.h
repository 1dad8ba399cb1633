// The dialog in which the user chooses how claims are told: the desktop notification, and a
// message to a chat group's robot or any web address, with a 测试 button that sends one and shows
// what the server answered. An address that is not http(s) is named with why, and nothing is taken.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/desktop_services.h"
#include "app/user_settings.h"

namespace lc {

class NotificationDialog : public QDialog {
    Q_OBJECT
public:
    NotificationDialog(const NotificationSettings& settings, NotificationSettingsEditor::Tester test,
                       QWidget* parent = nullptr);

    // What the controls say now.
    NotificationSettings chosen() const;
    QCheckBox& desktop() { return *desktop_; }
    QLineEdit& address() { return *address_; }
    QComboBox& format() { return *format_; }
    QComboBox& rows() { return *rows_; }
    QPushButton& testButton() { return *testButton_; }
    QLabel& answer() { return *answer_; }
    QLabel& problem() { return *problem_; }

    // Takes the settings when the address is one, and closes; says what is wrong otherwise.
    void accept() override;
    // Sends one test message to the address, when it is one.
    void sendTest();

private:
    bool addressIsOne();

    NotificationSettingsEditor::Tester test_;
    QCheckBox* desktop_ = nullptr;
    QLineEdit* address_ = nullptr;
    QComboBox* format_ = nullptr;
    QComboBox* rows_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QLabel* answer_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace lc
