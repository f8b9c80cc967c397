// The tests of this executable run as separate processes at the same time (one per case) and
// share one HOME: each process keeps its settings in a file of its own.

#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

namespace {

class SeparateSettings : public ::testing::Environment {
public:
    void SetUp() override {
        QCoreApplication::setOrganizationName(QStringLiteral("vistrel-capture-test-%1").arg(getpid()));
    }
};

[[maybe_unused]] ::testing::Environment* const separateSettings =
    ::testing::AddGlobalTestEnvironment(new SeparateSettings);

}  // namespace
