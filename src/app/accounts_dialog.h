// The dialog in which the user adds and removes accounts. Each change takes effect at once; a name
// that cannot be an account's is named with why, and the list stays as it was.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/desktop_services.h"

namespace lc {

class AccountsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AccountsDialog(AccountActions actions, QWidget* parent = nullptr);

    QListWidget& list() { return *list_; }
    QLineEdit& newName() { return *newName_; }
    QLabel& problem() { return *problem_; }
    QPushButton& addButton() { return *addButton_; }
    QPushButton& removeButton() { return *removeButton_; }

    // Adds the account named in the name field.
    void addNamed();
    // Removes the selected account, unless it is the first.
    void removeSelected();

private:
    void showNames();

    AccountActions actions_;
    QListWidget* list_ = nullptr;
    QLineEdit* newName_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
};

}  // namespace lc
