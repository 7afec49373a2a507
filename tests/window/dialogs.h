// Modal dialogs answered as a person would: a file chosen, a message read,
// a replace confirmed.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

// Answers the modal dialogs that come up, in turn, while action runs.
inline void With_Dialogs(const std::function<void()> &action, std::deque<std::function<void(QWidget *)>> answers)
{
    QTimer timer;
    // Every dialog answered so far, guarded: the next one may be built where
    // a gone one was. On a busy machine the timer can come due between an
    // answer and the close of the dialog below it (a file dialog under its
    // "replace?" question), which must not take the next answer.
    std::vector<QPointer<QWidget>> answered;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || answers.empty() ||
            std::find(answered.begin(), answered.end(), modal) != answered.end())
            return;
        answered.emplace_back(modal);
        // Queued, so that a dialog the answer opens finds this timer free.
        QTimer::singleShot(0, modal, [modal, answer = std::move(answers.front())] { answer(modal); });
        answers.pop_front();
    });
    timer.start(20);
    action();
    EXPECT_TRUE(answers.empty()) << answers.size() << " dialogs did not come";
}

inline std::function<void(QWidget *)> Choose_File(const QString &path)
{
    return [path](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        // Typed into the name box: selectFile() waits for the folder to be read.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    };
}

inline std::function<void(QWidget *)> Read_Message(QString &text)
{
    return [&text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->accept();
    };
}

// A message box's text and how it is drawn: text from a file must never
// be read as markup.
inline std::function<void(QWidget *)> Read_Message(QString &text, Qt::TextFormat &format)
{
    return [&text, &format](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        format = box->textFormat();
        box->accept();
    };
}

// The file dialog's question whether to replace an existing file.
inline std::function<void(QWidget *)> Press_Yes()
{
    return [](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    };
}
