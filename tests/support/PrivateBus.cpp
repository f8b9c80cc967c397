#include "PrivateBus.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

// Where the machine keeps the files of its session services, in the order a session bus reads them.
const char* const kMachineServiceFolders[] = {"/usr/local/share/dbus-1/services",
                                              "/usr/share/dbus-1/services"};

// The bus's configuration: its own socket and service folder, everything open to every client,
// and the limits of a session bus (which no test should reach).
std::string configuration(PrivateBus::Type type, const std::string& socket, const std::string& services) {
    return std::string(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>") +
           (type == PrivateBus::Type::session ? "session" : "system") +
           "</type>\n"
           "  <keep_umask/>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <servicedir>" +
           services +
           "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "  </policy>\n"
           "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_message_size\">1000000000</limit>\n"
           "  <limit name=\"service_start_timeout\">120000</limit>\n"
           "  <limit name=\"auth_timeout\">240000</limit>\n"
           "  <limit name=\"max_completed_connections\">100000</limit>\n"
           "  <limit name=\"max_connections_per_user\">100000</limit>\n"
           "  <limit name=\"max_names_per_connection\">50000</limit>\n"
           "  <limit name=\"max_match_rules_per_connection\">50000</limit>\n"
           "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateBus::PrivateBus(Type type, const std::vector<std::string>& services,
                       const std::vector<std::string>& environment) {
    char folder[] = "/tmp/vistrel-bus-XXXXXX";
    if (!::mkdtemp(folder)) {
        error_ = "cannot make a folder for the bus";
        return;
    }
    folder_ = folder;
    if (!writeConfiguration(type, services)) return;
    int ready[2];
    if (::pipe(ready) != 0) {
        error_ = "no pipe";
        return;
    }
    daemon_ = programs::spawn({"dbus-daemon", "--config-file=" + folder_ + "/bus.conf", "--nofork",
                               "--nopidfile", "--print-address=" + std::to_string(ready[1])},
                              environment);
    ::close(ready[1]);
    address_ = daemon_ > 0 ? programs::readFirstLine(ready[0]) : std::string();
    ::close(ready[0]);
    if (address_.empty()) error_ = daemon_ > 0 ? "dbus-daemon did not start" : "dbus-daemon is not installed";
}

PrivateBus::~PrivateBus() {
    programs::stop(daemon_);
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

bool PrivateBus::writeConfiguration(Type type, const std::vector<std::string>& services) {
    const fs::path serviceFolder = fs::path(folder_) / "services";
    std::error_code failed;
    fs::create_directories(serviceFolder, failed);
    for (const std::string& name : services) {
        const std::string file = name + ".service";
        const auto found =
            std::find_if(std::begin(kMachineServiceFolders), std::end(kMachineServiceFolders),
                         [&](const char* machine) { return fs::exists(fs::path(machine) / file); });
        if (found == std::end(kMachineServiceFolders)) {
            error_ = "the machine has no session service " + name;
            return false;
        }
        if (!failed) fs::copy_file(fs::path(*found) / file, serviceFolder / file, failed);
    }
    std::ofstream out(fs::path(folder_) / "bus.conf");
    out << configuration(type, folder_ + "/socket", serviceFolder.string());
    if (failed || !out.flush()) {
        error_ = "cannot write the bus's configuration in " + folder_;
        return false;
    }
    return true;
}

}  // namespace vistrel::test
