// Runs a harness over files without libFuzzer: every file named, and every
// file in every folder named, once each. The normal build's smoke tests use
// it on the seed corpus and the kept regression inputs, so that a fixed
// finding stays fixed in every build, not only in the clang one.

#include "FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void addFiles(const QString &path, std::vector<QString> &files)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        std::vector<QString> found;
        while (it.hasNext())
            found.push_back(it.next());
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    } else if (info.isFile()) {
        files.push_back(path);
    } else {
        std::fprintf(stderr, "replay: %s: no such file or folder\n", qPrintable(path));
        std::exit(2);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i)
        addFiles(QFile::decodeName(argv[i]), files);
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "replay: cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray data = file.readAll();
        // A copy of exactly the input's length, so that a read past its end
        // is a read past an allocation, as under libFuzzer.
        std::vector<uint8_t> input(data.begin(), data.end());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("replay: %zu inputs, no finding\n", files.size());
    return 0;
}
