#pragma once

// Small helpers shared by the feedback tests.

#include <chrono>
#include <string>
#include <thread>

#include "core/services/FeedbackPayload.h"

namespace vistrel::test {

// A message with every text filled in.
inline FeedbackPayload feedbackMessage(const std::string& text) {
    FeedbackPayload payload;
    payload.text = text;
    payload.userName = "ada";
    payload.appVersion = "0.1.0 (1)";
    payload.osVersion = "Linux 6.1.0";
    payload.appModule = "Orvane Screen Capture – Recorder";
    payload.diagnose = "=== OrvaneVistrel Diagnose ===\nDatum: heute";
    return payload;
}

// Polls until the predicate holds; false after ten seconds.
template <class Predicate>
bool eventually(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vistrel::test
