// The dialog in which the user lists the feed pages to watch, one web address a line. An address
// that cannot be a feed page is named with why, and nothing is taken until every line is one.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>

namespace lc {

class FeedPagesDialog : public QDialog {
    Q_OBJECT
public:
    explicit FeedPagesDialog(const QStringList& pages, QWidget* parent = nullptr);

    // The addresses taken, once the dialog was accepted.
    const QStringList& pages() const { return pages_; }
    QPlainTextEdit& addresses() { return *addresses_; }
    QLabel& problem() { return *problem_; }

    // Takes the lines when every one is a feed page, and closes; says what is wrong otherwise.
    void accept() override;

private:
    QPlainTextEdit* addresses_ = nullptr;
    QLabel* problem_ = nullptr;
    QStringList pages_;
};

// What is wrong with the lines of text as feed pages, in Chinese; empty when nothing is. pages gets
// the addresses, each once, in their order.
QString feedPagesProblem(const QString& text, QStringList& pages);

}  // namespace lc
