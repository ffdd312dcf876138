#pragma once
// Installs a fresh FakeHost and clean window, registry and library tables per test.

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"

class PlatformFixture : public ::testing::Test {
protected:
  void SetUp() override {
    auto h = std::make_unique<Lumo::FakeHost>();
    host = h.get();
    previous = Lumo::SetHost(std::move(h));
    Lumo::ResetWindowSystem();
    Lumo::RegistryReload();
    Lumo::ClearLibrarySwitches();
  }
  void TearDown() override {
    Lumo::ResetWindowSystem();
    Lumo::RegistryReload();
    Lumo::ClearLibrarySwitches();
    Lumo::SetHost(std::move(previous));
  }

  // Takes every message waiting (translating keys as the loop does), in order.
  std::vector<MSG> Pump() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      out.push_back(m);
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    return out;
  }

  Lumo::FakeHost* host = nullptr;
  std::unique_ptr<Lumo::Host> previous;
};
