// The main window against the fake port, shown offscreen, its Tick driven
// by hand.
#pragma once

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "link/link.h"
#include "tests/link/fake_port.h"
#include "window/form.h"

class Form_Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake_Port::Install();
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->FormCreate();
        form->Timer1->stop();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Take_Tx();
    }

    void TearDown() override
    {
        form.reset();
        Take_Tx();
    }

    void Tick() { form->Timer1Timer(); }

    // Connected, with the link's own poll and 'R' gone out.
    void Connect()
    {
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        form->Timer1->stop(); // Ticks by hand
        for (int k = 0; k < 3; ++k)
            Tick();
        ASSERT_TRUE(Link.connected);
        Take_Tx();
    }

    std::unique_ptr<TForm1> form;
};
