// The link with a fake view and a fake port: the Tick is driven by hand and
// what it sends is read back from the fake port.
#pragma once

#include "tests/link/fake_view.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "tests/link/fake_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class Link_Fixture : public ::testing::Test {
protected:
    Fake_View view;

    void SetUp() override
    {
        Fake_Port::Install();
        View = &view;
        Link_Reset();
        rxd_count = 0;
        txd_count = 0;
    }
    void TearDown() override { View = nullptr; }

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            Link_Tick();
    }

    // Command letters queued since the last call, in order.
    std::string Sent()
    {
        std::string letters;
        std::vector<uint8_t> wire = Take_Tx();
        for (size_t i = 0; i + 3 < wire.size(); ++i)
            if (wire[i] == FRAME_START) {
                letters += static_cast<char>(wire[i + 3]);
            }
        return letters;
    }

    // A 'B' frame from the device.
    static void Device_Status(uint8_t status = 0x11, std::vector<uint8_t> pairs = std::vector<uint8_t>(10, 0))
    {
        std::vector<uint8_t> f{FRAME_START, status, 0, RSP_STATUS};
        f.insert(f.end(), pairs.begin(), pairs.end());
        f.push_back(FRAME_END);
        Put_Rx(f);
    }

    // Connect from a closed link; leaves the Tick count at the open (Tick 1).
    void Connect()
    {
        Link_Connect_Click();
        Tick();
        ASSERT_TRUE(Link.connected);
    }
};
