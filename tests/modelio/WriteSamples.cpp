// write-sample-models FOLDER: the sample models of SampleModels.h in FOLDER, for the end-to-end
// tests: sample.step, sample.igs, sample.brep and cubes.<extension> for each mesh format.
#include "SampleModels.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write-sample-models FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        for (const char* name : {"sample.step", "sample.igs", "sample.brep"}) {
            modelio::test::WriteCadSample(folder + "/" + name);
        }
        for (const modelio::test::MeshFormat& format : modelio::test::MeshFormats()) {
            modelio::test::WriteMeshSample(folder + "/cubes." + format.extension, format.format);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write-sample-models: %s\n", e.what());
        return 1;
    }
    return 0;
}
