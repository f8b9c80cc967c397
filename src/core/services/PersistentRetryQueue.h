#pragma once

// A persistent first-in-first-out queue of operations that failed once and are to be performed
// again later. One worker thread performs the head entry through the owner's executor, waits
// between failed attempts by the backoff table (the last value repeating), and gives an entry up
// after `maxAttempts` failed attempts, or at once when the failure is a PermanentRetryFailure.
// Given-up entries are kept in memory only (the dead letters).
//
// The entries live in a compact JSON array file ("id", "operation", optional "dedupKey",
// "attempts"), rewritten whole after every change; see RetryQueueFile for how it is kept safe.
// A file that cannot be decoded is moved aside and the queue starts empty. Entries that another
// running instance added to the file are kept in it, never overwritten.
//
// Threads: every member may be called from any thread. One mutex guards the state; the
// executor and the wait are always called without it, so enqueues arrive while the worker
// sends or waits. File writes happen under the mutex, so `enqueue` returns only after the
// entry is on disk (or the write failed and was logged).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/services/RetryQueueFile.h"
#include "core/support/Json.h"
#include "core/support/Log.h"
#include "core/support/Uuid.h"

namespace vistrel {

// Marks an executor error that no retry can mend: the entry is given up after that attempt.
class PermanentRetryFailure {
public:
    virtual ~PermanentRetryFailure() = default;
};

template <class Operation>
struct RetryQueueEntry {
    Uuid id;
    Operation operation;
    std::optional<std::string> dedupKey;
    std::int64_t attempts = 0;

    friend bool operator==(const RetryQueueEntry&, const RetryQueueEntry&) = default;
};

// How an operation is written into the queue file. Specialise for each operation type:
//   static json::Value encode(const Operation&);
//   static Operation decode(const json::Value&, const std::string& path);  // throws json::DecodingError
template <class Operation>
struct RetryQueueCodec;

template <class Operation>
class PersistentRetryQueue {
public:
    using Entry = RetryQueueEntry<Operation>;
    // Performs one operation; throws on failure. The stop token is set when the queue goes away.
    using Executor = std::function<void(const Operation&, std::stop_token)>;
    // Waits the given seconds, returning early when the stop token is set.
    using Sleep = std::function<void(double seconds, std::stop_token)>;

    // Loads the file (when given). An empty backoff list acts as {1}, maxAttempts below 1 as 1,
    // no sleep as the real wait.
    PersistentRetryQueue(std::optional<std::filesystem::path> storeURL, std::vector<double> backoff,
                         std::int64_t maxAttempts, Sleep sleep = {})
        : backoff_(backoff.empty() ? std::vector<double>{1} : std::move(backoff)),
          maxAttempts_(std::max<std::int64_t>(maxAttempts, 1)),
          sleep_(sleep ? std::move(sleep) : Sleep(defaultSleep)) {
        if (storeURL) file_.emplace(std::move(*storeURL));
        load();
        worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }

    // Stops the worker: a running executor is asked to stop and waited for, a wait ends at once.
    ~PersistentRetryQueue() {
        worker_.request_stop();
        wake_.notify_all();
    }

    PersistentRetryQueue(const PersistentRetryQueue&) = delete;
    PersistentRetryQueue& operator=(const PersistentRetryQueue&) = delete;

    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    std::size_t deadLetterCount() const {
        std::lock_guard lock(mutex_);
        return deadLetter_.size();
    }
    std::vector<Entry> pendingEntries() const {
        std::lock_guard lock(mutex_);
        return {entries_.begin(), entries_.end()};
    }
    std::vector<Entry> deadLetter() const {
        std::lock_guard lock(mutex_);
        return deadLetter_;
    }

    // Installs the executor in place of any earlier one.
    void setExecutor(Executor executor) {
        std::lock_guard lock(mutex_);
        executor_ = std::move(executor);
    }

    // Appends a new entry (new id, 0 attempts), writes the file, then resumes draining.
    void enqueue(Operation operation, std::optional<std::string> dedupKey = std::nullopt) {
        {
            std::lock_guard lock(mutex_);
            Entry entry{Uuid::random(), std::move(operation), std::move(dedupKey), 0};
            known_.insert(entry.id);
            entries_.push_back(std::move(entry));
            persistLocked();
        }
        resume();
    }

    // Removes the pending entries carrying the key; returns how many.
    int cancel(const std::string& dedupKey) {
        std::lock_guard lock(mutex_);
        const auto before = entries_.size();
        std::erase_if(entries_, [&](const Entry& entry) { return entry.dedupKey == dedupKey; });
        const int removed = static_cast<int>(before - entries_.size());
        if (removed > 0) persistLocked();
        return removed;
    }

    // Starts draining when an executor is installed, entries wait and no drain is running.
    void resume() {
        {
            std::lock_guard lock(mutex_);
            if (!executor_ || entries_.empty() || draining_) return;
            draining_ = true;
        }
        wake_.notify_all();
    }

    // True while the worker drains (sending or waiting).
    bool isDraining() const {
        std::lock_guard lock(mutex_);
        return draining_;
    }

private:
    static void defaultSleep(double seconds, std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
    }

    static json::Value encodeEntries(const std::deque<Entry>& entries) {
        json::Value array = json::Value::array();
        for (const Entry& entry : entries) {
            json::Value object = json::Value::object();
            object["id"] = entry.id.string();
            object["operation"] = RetryQueueCodec<Operation>::encode(entry.operation);
            if (entry.dedupKey) object["dedupKey"] = *entry.dedupKey;
            object["attempts"] = entry.attempts;
            array.push_back(std::move(object));
        }
        return array;
    }

    // Every element must decode, or the whole file counts as damaged (json::DecodingError).
    static std::deque<Entry> decodeEntries(const std::string& bytes) {
        const json::Value array = json::parse(bytes);
        json::asArray(array, "");
        std::deque<Entry> entries;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const std::string path = "[" + std::to_string(i) + "]";
            const json::ObjectReader reader(array[i], path);
            const auto id = Uuid::parse(reader.string("id"));
            if (!id) json::fail(reader.pathOf("id"), "is not a UUID");
            Entry entry{
                *id,
                RetryQueueCodec<Operation>::decode(reader.required("operation"), reader.pathOf("operation")),
                std::nullopt, reader.integer("attempts")};
            if (reader.optional("dedupKey")) entry.dedupKey = reader.string("dedupKey");
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    // The file's entries; a damaged file is moved aside and reads as empty.
    std::deque<Entry> readFileLocked() const {
        std::optional<std::string> bytes;
        try {
            bytes = file_->read();
        } catch (const std::exception& error) {
            file_->moveAside(error.what());
            return {};
        }
        if (!bytes) return {};
        try {
            return decodeEntries(*bytes);
        } catch (const json::DecodingError& error) {
            file_->moveAside(error.what());
            return {};
        }
    }

    void load() {
        std::error_code error;
        if (!file_ || !std::filesystem::exists(file_->path().parent_path(), error))
            return;  // nothing stored yet
        try {
            RetryQueueFile::Lock lock(*file_);
            entries_ = readFileLocked();
        } catch (const std::exception& error) {
            log::diagnostic(std::string("❌ Feedback queue not loaded: ") + error.what());
        }
        for (const Entry& entry : entries_) known_.insert(entry.id);
    }

    // Writes the pending entries, followed by any entries another instance added meanwhile.
    void persistLocked() {
        if (!file_) return;
        try {
            RetryQueueFile::Lock lock(*file_);
            std::deque<Entry> written = entries_;
            for (Entry& other : readFileLocked()) {
                if (!known_.contains(other.id)) written.push_back(std::move(other));
            }
            file_->write(json::write(encodeEntries(written), {.prettyPrinted = false}));
        } catch (const std::exception& error) {
            log::diagnostic(std::string("❌ Feedback queue not saved: ") + error.what());
        }
    }

    static bool isPermanent(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const PermanentRetryFailure&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    void run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            wake_.wait(lock, stop, [this] { return draining_; });
            if (stop.stop_requested()) break;
            if (entries_.empty() || !executor_) {
                draining_ = false;  // in the same step as the check: a later resume() starts again
                continue;
            }
            const Entry head = entries_.front();
            const Executor executor = executor_;

            lock.unlock();
            std::exception_ptr failure;
            try {
                executor(head.operation, stop);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();

            if (!failure) {
                if (!entries_.empty() && entries_.front().id == head.id) {
                    entries_.pop_front();
                    persistLocked();
                }
                continue;
            }
            if (stop.stop_requested()) break;  // an attempt cut short by the shutdown is not counted
            const auto found = std::find_if(entries_.begin(), entries_.end(),
                                            [&](const Entry& entry) { return entry.id == head.id; });
            if (found == entries_.end()) continue;
            found->attempts += 1;
            if (isPermanent(failure) || found->attempts >= maxAttempts_) {
                deadLetter_.push_back(std::move(*found));
                entries_.erase(found);
                persistLocked();
                continue;
            }
            persistLocked();
            const auto index = static_cast<std::size_t>(
                std::min<std::int64_t>(found->attempts - 1, static_cast<std::int64_t>(backoff_.size()) - 1));
            const double wait = backoff_[index];
            lock.unlock();
            sleep_(wait, stop);
            lock.lock();
        }
        draining_ = false;
    }

    const std::vector<double> backoff_;
    const std::int64_t maxAttempts_;
    const Sleep sleep_;
    std::optional<RetryQueueFile> file_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Entry> entries_;
    std::vector<Entry> deadLetter_;
    std::set<Uuid> known_;  // ids this queue loaded, added or removed: the rest belong to others
    Executor executor_;
    bool draining_ = false;
    std::jthread worker_;  // last: started after, and stopped before, everything above
};

}  // namespace vistrel
