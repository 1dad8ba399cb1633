#include "app/accounts_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lc {

AccountsDialog::AccountsDialog(AccountActions actions, QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)) {
    setWindowTitle(QStringLiteral("账号管理"));
    auto* explanation = new QLabel(
        QStringLiteral(
            "每个新的淘礼金都会用下面的每个账号同时领取一次。\n"
            "添加账号后，在“淘宝登录/速券通操作预览区”页下方的列表里选择这个账号，在预览区里登录。\n"
            "第一个账号是程序原来的登录，不能删除。"),
        this);
    explanation->setWordWrap(true);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("账号列表"));

    newName_ = new QLineEdit(this);
    newName_->setObjectName(QStringLiteral("新账号名称"));
    newName_->setPlaceholderText(QStringLiteral("新账号的名称，例如 妈妈"));
    newName_->setMaxLength(20);
    addButton_ = new QPushButton(QStringLiteral("添加账号"), this);
    addButton_->setDefault(true);  // Enter in the name field adds
    removeButton_ = new QPushButton(QStringLiteral("删除选中的账号…"), this);
    problem_ = new QLabel(this);
    problem_->setStyleSheet(QStringLiteral("color: #b91c1c"));
    problem_->hide();

    auto* adding = new QHBoxLayout;
    adding->addWidget(newName_, 1);
    adding->addWidget(addButton_);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(list_, 1);
    layout->addWidget(removeButton_, 0, Qt::AlignLeft);
    layout->addLayout(adding);
    layout->addWidget(problem_);
    layout->addWidget(close);
    resize(420, 360);

    connect(addButton_, &QPushButton::clicked, this, &AccountsDialog::addNamed);
    connect(removeButton_, &QPushButton::clicked, this, &AccountsDialog::removeSelected);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { removeButton_->setEnabled(row > 0); });
    showNames();
}

void AccountsDialog::addNamed() {
    const QString problem = actions_.add(newName_->text().trimmed());
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
    if (!problem.isEmpty()) return;
    newName_->clear();
    showNames();
}

void AccountsDialog::removeSelected() {
    const int row = list_->currentRow();
    if (row <= 0) return;
    actions_.remove(list_->item(row)->text());
    showNames();
}

void AccountsDialog::showNames() {
    list_->clear();
    list_->addItems(actions_.names());
    list_->setCurrentRow(-1);
    removeButton_->setEnabled(false);
}

}  // namespace lc
