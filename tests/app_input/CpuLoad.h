#pragma once

// A busy machine: stress-ng's CPU workers (`stress-ng --cpu N`), started for as long as the object
// lives and ended with it (SIGTERM to the stress-ng it started, which ends its workers).

#include <thread>

#include <QProcess>
#include <QString>

namespace vistrel::test {

class CpuLoad {
public:
    // `workers` busy processes; 0: two for each core.
    explicit CpuLoad(int workers = 0) {
        if (workers <= 0) workers = 2 * static_cast<int>(std::thread::hardware_concurrency());
        workers_ = workers;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(QStringLiteral("stress-ng"),
                       {QStringLiteral("--cpu"), QString::number(workers), QStringLiteral("--timeout"),
                        QStringLiteral("900"), QStringLiteral("--quiet")});
        process_.waitForStarted(10000);
    }
    ~CpuLoad() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    bool running() const { return process_.state() == QProcess::Running; }
    int workers() const { return workers_; }

private:
    QProcess process_;
    int workers_ = 0;
};

}  // namespace vistrel::test
