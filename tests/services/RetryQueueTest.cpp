// The persistent retry queue with an injected executor and wait (no real clock).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "FeedbackTestSupport.h"
#include "TempDir.h"
#include "core/services/FeedbackService.h"

extern char** environ;

namespace vistrel {
namespace {

using Queue = PersistentRetryQueue<FeedbackPayload>;
using test::eventually;


// Records the waits and returns at once.
struct RecordedWaits {
    std::mutex mutex;
    std::vector<double> waits;
    Queue::Sleep sleep() {
        return [this](double seconds, std::stop_token) {
            std::lock_guard lock(mutex);
            waits.push_back(seconds);
        };
    }
    std::vector<double> list() {
        std::lock_guard lock(mutex);
        return waits;
    }
};

// Fails the first `failures` calls, then succeeds; records the texts performed.
struct ScriptedExecutor {
    std::mutex mutex;
    int failures = 0;
    std::vector<std::string> performed;
    Queue::Executor executor() {
        return [this](const FeedbackPayload& payload, std::stop_token) {
            std::lock_guard lock(mutex);
            performed.push_back(payload.text);
            if (failures > 0) {
                --failures;
                throw std::runtime_error("offline");
            }
        };
    }
    std::vector<std::string> list() {
        std::lock_guard lock(mutex);
        return performed;
    }
};

struct PermanentError : std::runtime_error, PermanentRetryFailure {
    PermanentError() : std::runtime_error("gone for good") {}
};

nlohmann::json fileContent(const std::filesystem::path& path) {
    return nlohmann::json::parse(test::readFile(path));
}

TEST(RetryQueue, WaitsFollowTheBackoffTableAndGiveUpAtTheLimit) {
    struct Case {
        std::vector<double> backoff;
        std::int64_t maxAttempts;
        int failures;
        std::vector<double> waits;
        bool givenUp;
    };
    const Case cases[] = {
        {{1, 5}, 10, 4, {1, 5, 5, 5}, false},
        {{1, 5, 30, 120, 600, 3600}, 12, 100, {1, 5, 30, 120, 600, 3600, 3600, 3600, 3600, 3600, 3600}, true},
        {{1, 5, 30, 120, 600, 3600}, 12, 11, {1, 5, 30, 120, 600, 3600, 3600, 3600, 3600, 3600, 3600}, false},
        {{}, 3, 1, {1}, false},  // an empty table waits 1 second
        {{2}, 0, 5, {}, true},   // at most one attempt
        {{2}, -4, 5, {}, true},
    };
    for (const auto& c : cases) {
        RecordedWaits waits;
        ScriptedExecutor executor;
        executor.failures = c.failures;
        Queue queue(std::nullopt, c.backoff, c.maxAttempts, waits.sleep());
        queue.setExecutor(executor.executor());
        queue.enqueue(test::feedbackMessage("m"));
        ASSERT_TRUE(eventually([&] { return queue.pendingCount() == 0; }));
        EXPECT_EQ(waits.list(), c.waits) << "max " << c.maxAttempts << ", failures " << c.failures;
        EXPECT_EQ(queue.deadLetterCount(), c.givenUp ? 1u : 0u);
        if (c.givenUp) {
            EXPECT_EQ(queue.deadLetter()[0].attempts, std::max<std::int64_t>(c.maxAttempts, 1));
        }
    }
}

TEST(RetryQueue, PermanentFailureGivesUpAfterOneAttempt) {
    RecordedWaits waits;
    std::atomic<int> calls = 0;
    Queue queue(std::nullopt, {1}, 12, waits.sleep());
    queue.setExecutor([&](const FeedbackPayload&, std::stop_token) {
        ++calls;
        throw PermanentError();
    });
    queue.enqueue(test::feedbackMessage("m"));
    ASSERT_TRUE(eventually([&] { return queue.deadLetterCount() == 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(waits.list().empty());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(RetryQueue, NothingRunsWithoutAnExecutorAndTheFileKeepsTheEntries) {
    test::TempDir dir;
    const auto file = dir / "OrvaneVistrel" / "feedback_retry_queue.json";
    {
        Queue queue(file, {1}, 12);
        queue.enqueue(test::feedbackMessage("first"));
        queue.enqueue(test::feedbackMessage("second"), "key-2");
        queue.resume();
        EXPECT_FALSE(queue.isDraining());
        EXPECT_EQ(queue.pendingCount(), 2u);
    }
    const auto stored = fileContent(file);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["operation"]["text"], "first");
    EXPECT_EQ(stored[0]["attempts"], 0);
    EXPECT_FALSE(stored[0].contains("dedupKey"));
    EXPECT_EQ(stored[1]["dedupKey"], "key-2");
    EXPECT_TRUE(Uuid::parse(stored[0]["id"].get<std::string>()));
    EXPECT_EQ(test::readFile(file).find('\n'), std::string::npos) << "written compactly";
}

TEST(RetryQueue, ANewQueueObjectReadsTheFileAndResumes) {
    test::TempDir dir;
    const auto file = dir / "OrvaneVistrel" / "feedback_retry_queue.json";
    FeedbackPayload withScreenshot = test::feedbackMessage("second");
    withScreenshot.submitterEmail = "ada@example.org";
    withScreenshot.screenshotPNG = std::string("\x89PNG\0\x01\xff", 7);
    {
        RecordedWaits waits;
        std::promise<void> waited;
        std::atomic<bool> once = false;
        // The first attempt fails; the process "ends" during the wait that follows.
        Queue queue(file, {3600}, 12, [&](double, std::stop_token stop) {
            if (!once.exchange(true)) waited.set_value();
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait(lock, stop, [] { return false; });
        });
        queue.enqueue(test::feedbackMessage("first"));
        queue.enqueue(withScreenshot);
        queue.setExecutor(
            [](const FeedbackPayload&, std::stop_token) { throw std::runtime_error("offline"); });
        queue.resume();
        waited.get_future().wait();
        EXPECT_EQ(fileContent(file)[0]["attempts"], 1);
    }
    EXPECT_EQ(fileContent(file)[0]["attempts"], 1) << "the counted attempt stays in the file";

    Queue reopened(file, {1}, 12);
    const auto entries = reopened.pendingEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].operation, test::feedbackMessage("first"));
    EXPECT_EQ(entries[0].attempts, 1);
    EXPECT_EQ(entries[1].operation, withScreenshot);
    ScriptedExecutor executor;
    reopened.setExecutor(executor.executor());
    reopened.resume();
    ASSERT_TRUE(eventually([&] { return reopened.pendingCount() == 0; }));
    EXPECT_EQ(executor.list(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(fileContent(file), nlohmann::json::array());
}

TEST(RetryQueue, ADamagedFileIsMovedAsideNotOverwritten) {
    const std::string good =
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","attempts":0,"operation":{"text":"keep me",)"
        R"("userName":"a","appVersion":"1","osVersion":"L","appModule":"M","diagnose":"d"}})";
    const std::string damagedFiles[] = {
        "[" + good + R"(,{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E60","attempts":0,"operation":{"text":3}}])",
        "[" + good + ",",
        R"({"not":"an array"})",
        "[" + good + R"(,{"id":"nope","attempts":0,"operation":{}}])",
    };
    for (const std::string& damaged : damagedFiles) {
        test::TempDir dir;
        const auto file = dir.write("OrvaneVistrel/feedback_retry_queue.json", damaged);
        Queue queue(file, {1}, 12);
        EXPECT_EQ(queue.pendingCount(), 0u);
        queue.enqueue(test::feedbackMessage("new"));
        const auto stored = fileContent(file);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["operation"]["text"], "new");

        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with("feedback_retry_queue.json.damaged-"))
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u) << damaged;
        EXPECT_EQ(test::readFile(aside[0]), damaged);
    }
}

TEST(RetryQueue, FileAndFolderArePrivate) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "data");
    const auto folder = dir / "data" / "OrvaneVistrel";
    const auto file = folder / "feedback_retry_queue.json";
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    {
        Queue queue(file, {1}, 12);
        queue.enqueue(test::feedbackMessage("private"));
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.string() + ".lock"), 0600u);

    ::chmod(folder.c_str(), 0755);  // made wider by someone: narrowed again at the next write
    ::chmod(file.c_str(), 0644);
    {
        Queue queue(file, {1}, 12);
        queue.enqueue(test::feedbackMessage("again"));
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(RetryQueue, EnqueueDuringASendOrAWaitNeitherBlocksNorStartsASecondLoop) {
    std::mutex mutex;
    std::condition_variable changed;
    bool releaseSend = false, releaseWait = false, sending = false, waiting = false;
    std::vector<std::string> performed;
    int concurrent = 0, maxConcurrent = 0;
    int failFirst = 1;

    test::TempDir dir;
    const auto file = dir / "q.json";
    Queue queue(file, {1}, 12, [&](double, std::stop_token) {
        std::unique_lock lock(mutex);
        waiting = true;
        changed.notify_all();
        changed.wait(lock, [&] { return releaseWait; });
    });
    queue.setExecutor([&](const FeedbackPayload& payload, std::stop_token) {
        std::unique_lock lock(mutex);
        maxConcurrent = std::max(maxConcurrent, ++concurrent);
        performed.push_back(payload.text);
        sending = true;
        changed.notify_all();
        changed.wait(lock, [&] { return releaseSend; });
        --concurrent;
        if (failFirst-- > 0) throw std::runtime_error("offline");
    });

    queue.enqueue(test::feedbackMessage("a"));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return sending; });
    }
    queue.enqueue(test::feedbackMessage("b"));  // returns while "a" is being sent: the lock is not held
    EXPECT_EQ(fileContent(file).size(), 2u) << "on disk before enqueue returns";
    {
        std::unique_lock lock(mutex);
        releaseSend = true;
        changed.notify_all();
        changed.wait(lock, [&] { return waiting; });
    }
    queue.enqueue(test::feedbackMessage("c"));  // during the wait after "a" failed
    queue.resume();
    EXPECT_EQ(fileContent(file)[0]["attempts"], 1);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(performed, (std::vector<std::string>{"a"})) << "nothing overtakes the waiting head";
        releaseWait = true;
        changed.notify_all();
    }
    ASSERT_TRUE(eventually([&] { return queue.pendingCount() == 0; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(performed, (std::vector<std::string>{"a", "a", "b", "c"}));
    EXPECT_EQ(maxConcurrent, 1);
}

TEST(RetryQueue, EntriesAnotherInstanceWroteAreKept) {
    test::TempDir dir;
    const auto file = dir / "q.json";
    Queue first(file, {1}, 12);   // loads an empty file
    Queue second(file, {1}, 12);  // a second running instance
    second.enqueue(test::feedbackMessage("from the other instance"));
    first.enqueue(test::feedbackMessage("mine"));
    auto stored = fileContent(file);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["operation"]["text"], "mine");
    EXPECT_EQ(stored[1]["operation"]["text"], "from the other instance");

    // Once the other instance has sent its entry, it is not brought back.
    ScriptedExecutor executor;
    second.setExecutor(executor.executor());
    second.resume();
    ASSERT_TRUE(eventually([&] { return second.pendingCount() == 0; }));
    stored = fileContent(file);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["operation"]["text"], "mine");
    first.enqueue(test::feedbackMessage("mine too"));
    EXPECT_EQ(fileContent(file).size(), 2u);
}

TEST(RetryQueue, SuccessOfAnEntryNoLongerAtTheHeadChangesNothing) {
    std::promise<void> started;
    std::promise<void> finish;
    auto finished = finish.get_future().share();
    Queue queue(std::nullopt, {1}, 12);
    queue.setExecutor([&](const FeedbackPayload& payload, std::stop_token) {
        if (payload.text == "a") {
            started.set_value();
            finished.wait();
        }
    });
    queue.enqueue(test::feedbackMessage("a"), "k");
    started.get_future().wait();
    EXPECT_EQ(queue.cancel("k"), 1);
    queue.enqueue(test::feedbackMessage("b"));
    finish.set_value();
    ASSERT_TRUE(eventually([&] { return queue.pendingCount() == 0; }));
    EXPECT_EQ(queue.deadLetterCount(), 0u);
}

TEST(RetryQueue, AKilledWriterLeavesTheOldOrTheNewFile) {
    test::TempDir dir;
    const auto file = dir / "OrvaneVistrel" / "feedback_retry_queue.json";
    const std::string helper = QUEUE_WRITER_HELPER;
    for (int round = 0; round < 5; ++round) {
        const std::string path = file.string();
        char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(path.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv, environ), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (!std::filesystem::exists(file)) continue;
        Queue reopened(file, {1}, 12);  // decodes every entry or moves the file aside
        bool movedAside = false;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            movedAside |= entry.path().filename().string().find(".damaged-") != std::string::npos;
        EXPECT_FALSE(movedAside) << "round " << round;
        EXPECT_GT(reopened.pendingCount(), 0u);
    }
}

}  // namespace
}  // namespace vistrel
