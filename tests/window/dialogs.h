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

#include <deque>
#include <functional>

// Answers the modal dialogs that come up, in turn, while action runs.
inline void With_Dialogs(const std::function<void()> &action, std::deque<std::function<void(QWidget *)>> answers)
{
    QTimer timer;
    // A guarded pointer: the next dialog may be built where the last one was.
    QPointer<QWidget> last;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == last || answers.empty())
            return;
        last = modal;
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

// The file dialog's question whether to replace an existing file.
inline std::function<void(QWidget *)> Press_Yes()
{
    return [](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    };
}
