#pragma once

// A D-Bus bus of a test's own: a bus daemon with a configuration of ours, its socket in a folder
// of its own (removed with it). Every client may own every name and call every name, as a session
// bus lets them (GNOME Shell asks the system bus for services that are not there and does without
// them). It starts none of the machine's services behind the test's back: it reads no service
// folder of the machine's, only its own, which holds the files of the services the test names
// (copied from the machine's session services) and no other, so a call to any other name fails at
// once. Started on construction, stopped on destruction with every program it started.
#include <sys/types.h>

#include <string>
#include <vector>

#include "Programs.h"

namespace vistrel::test {

class PrivateBus {
public:
    enum class Type { session, system };

    // `services`: the well-known names of the machine's session services it may start (such as
    // "ca.desrt.dconf", the settings store GSettings writes through). `environment`: what the bus,
    // and each service it starts, runs with.
    explicit PrivateBus(Type type, const std::vector<std::string>& services = {},
                        const std::vector<std::string>& environment = programs::thisEnvironment());
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Its address for clients once it runs; empty otherwise, with the reason in `error()`.
    const std::string& address() const { return address_; }
    const std::string& error() const { return error_; }

private:
    bool writeConfiguration(Type type, const std::vector<std::string>& services);

    std::string folder_;  // its socket, configuration and service folder
    std::string address_;
    std::string error_;
    pid_t daemon_ = -1;
};

}  // namespace vistrel::test
