// A recording in a process of its own, for the tests that kill it: records an area of the test
// X server with the cursor, keyboard and (generated) webcam tracks into the folder it is given,
// prints "recording <folder>" once the recording runs, and records until it is killed.
//   vistrel_recording_child <recordings folder> [<microphone source>]

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <exception>

#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"

int main(int argc, char** argv) {
    using namespace vistrel;
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <recordings folder> [<microphone source>]\n", argv[0]);
        return 2;
    }
    QSettings().setValue(kSaveLocationKey, QString::fromLocal8Bit(argv[1]));

    InputComponentOptions options;
    options.makeCamera = [](const std::optional<CaptureDevice>&) {
        return platform::makeGeneratedCameraSource(160, 120, 30);
    };
    CaptureEngine engine(makeLinuxCapturePlatform(), makeInputComponents(options));
    engine.requestPermission();
    CaptureConfiguration& c = engine.configuration();
    c.frameRate = 10;
    c.captureSystemAudio = false;
    c.captureCursor = true;
    c.captureKeyboardShortcuts = true;
    c.captureWebcam = true;
    if (argc > 2) {
        c.captureMicrophone = true;
        c.selectedMicrophone = CaptureDevice{argv[2], "Test Microphone"};
    }
    engine.startCapture(std::nullopt, std::nullopt, {}, Rect{{0, 0}, {320, 240}},
                        [&engine](std::exception_ptr error) {
                            if (error) {
                                std::printf("failed\n");
                                std::fflush(stdout);
                                QCoreApplication::exit(1);
                                return;
                            }
                            std::printf("recording %s\n", engine.recordingFolderURL()->c_str());
                            std::fflush(stdout);
                        });
    return app.exec();
}
