#include "app/feed_pages_dialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "app/user_settings.h"

namespace lc {

QString feedPagesProblem(const QString& text, QStringList& pages) {
    pages.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString address = lines[i].trimmed();
        if (address.isEmpty()) continue;
        const QString problem = feedAddressProblem(address);
        if (!problem.isEmpty())
            return QStringLiteral("第 %1 行的网址不能用：%2\n%3").arg(i + 1).arg(problem, address);
        if (!pages.contains(address)) pages.append(address);
    }
    if (pages.isEmpty()) return QStringLiteral("请至少填写一个监控源网址。");
    return {};
}

FeedPagesDialog::FeedPagesDialog(const QStringList& pages, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("监控源设置窗口"));
    setWindowTitle(QStringLiteral("设置监控源"));
    auto* intro = new QLabel(
        QStringLiteral("请填写要监控的监控源网页地址（发布淘礼金的网页），每行一个，可以填写多个。\n"
                       "例如：http://www.example.com/coupons"),
        this);
    intro->setWordWrap(true);
    addresses_ = new QPlainTextEdit(pages.join(QLatin1Char('\n')), this);
    addresses_->setObjectName(QStringLiteral("监控源网址"));
    addresses_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab goes on to the buttons: an address holds no tab.
    addresses_->setTabChangesFocus(true);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("监控源网址问题"));
    problem_->setStyleSheet(QStringLiteral("color: #c00000"));
    problem_->setWordWrap(true);
    problem_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FeedPagesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FeedPagesDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(addresses_);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    resize(560, 300);
}

void FeedPagesDialog::accept() {
    QStringList pages;
    const QString problem = feedPagesProblem(addresses_->toPlainText(), pages);
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
    if (!problem.isEmpty()) return;
    pages_ = pages;
    QDialog::accept();
}

}  // namespace lc
