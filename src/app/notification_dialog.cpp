#include "app/notification_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace lc {

namespace {

void selectData(QComboBox& box, int value) {
    box.setCurrentIndex(std::max(0, box.findData(value)));
}

}  // namespace

NotificationDialog::NotificationDialog(const NotificationSettings& settings,
                                       NotificationSettingsEditor::Tester test, QWidget* parent)
    : QDialog(parent), test_(std::move(test)) {
    setObjectName(QStringLiteral("通知设置窗口"));
    setWindowTitle(QStringLiteral("通知设置"));

    desktop_ = new QCheckBox(QStringLiteral("领取成功时在桌面上弹出通知（点击通知打开商品链接）"), this);
    desktop_->setObjectName(QStringLiteral("桌面通知"));
    desktop_->setChecked(settings.desktop);

    auto* intro = new QLabel(
        QStringLiteral("还可以把领取结果发到手机上：在企业微信、钉钉或飞书的群里添加“群机器人”，把它的"
                       "Webhook 地址填在下面（也可以填自己的网址，收到 JSON 格式的消息）。不填则不发送。"),
        this);
    intro->setWordWrap(true);
    address_ = new QLineEdit(settings.address, this);
    address_->setObjectName(QStringLiteral("通知地址"));
    address_->setPlaceholderText(QStringLiteral("https://…"));
    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("消息格式"));
    format_->addItem(QStringLiteral("企业微信群机器人"), static_cast<int>(RobotFormat::WeCom));
    format_->addItem(QStringLiteral("钉钉群机器人"), static_cast<int>(RobotFormat::DingTalk));
    format_->addItem(QStringLiteral("飞书群机器人"), static_cast<int>(RobotFormat::Feishu));
    format_->addItem(QStringLiteral("JSON（自己的网址）"), static_cast<int>(RobotFormat::Json));
    selectData(*format_, static_cast<int>(settings.format));
    rows_ = new QComboBox(this);
    rows_->setObjectName(QStringLiteral("发送哪些结果"));
    rows_->addItem(QStringLiteral("只发送领取成功的"), static_cast<int>(RobotRows::Successes));
    rows_->addItem(QStringLiteral("每条领取结果都发送"), static_cast<int>(RobotRows::All));
    selectData(*rows_, static_cast<int>(settings.rows));
    testButton_ = new QPushButton(QStringLiteral("测试"), this);
    testButton_->setObjectName(QStringLiteral("测试通知"));
    connect(testButton_, &QPushButton::clicked, this, &NotificationDialog::sendTest);
    answer_ = new QLabel(this);
    answer_->setObjectName(QStringLiteral("测试结果"));
    answer_->setWordWrap(true);
    answer_->setTextFormat(Qt::PlainText);
    answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("通知地址问题"));
    problem_->setStyleSheet(QStringLiteral("color: #c00000"));
    problem_->setWordWrap(true);
    problem_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NotificationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NotificationDialog::reject);

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(address_, 1);
    addressRow->addWidget(testButton_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("通知地址："), addressRow);
    form->addRow(QStringLiteral("消息格式："), format_);
    form->addRow(QStringLiteral("发送："), rows_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(desktop_);
    layout->addSpacing(8);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(answer_);
    layout->addStretch(1);
    layout->addWidget(buttons);
    resize(560, 320);
}

NotificationSettings NotificationDialog::chosen() const {
    return {.desktop = desktop_->isChecked(),
            .address = address_->text().trimmed(),
            .format = static_cast<RobotFormat>(format_->currentData().toInt()),
            .rows = static_cast<RobotRows>(rows_->currentData().toInt())};
}

bool NotificationDialog::addressIsOne() {
    const QString problem = notificationAddressProblem(chosen().address);
    problem_->setText(problem.isEmpty() ? QString() : QStringLiteral("通知地址不能用：") + problem);
    problem_->setVisible(!problem.isEmpty());
    return problem.isEmpty();
}

void NotificationDialog::accept() {
    if (addressIsOne()) QDialog::accept();
}

void NotificationDialog::sendTest() {
    if (!addressIsOne()) return;
    if (chosen().address.isEmpty()) {
        answer_->setText(QStringLiteral("请先填写通知地址。"));
        return;
    }
    answer_->setText(QStringLiteral("正在发送测试消息…"));
    testButton_->setEnabled(false);
    test_(chosen(), [dialog = QPointer<NotificationDialog>(this)](const QString& answer) {
        if (!dialog) return;
        dialog->answer_->setText(answer);
        dialog->testButton_->setEnabled(true);
    });
}

}  // namespace lc
