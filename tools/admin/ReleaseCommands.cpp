/*
 * Release-preparation commands that work on plain files. keygen writes a new private key and
 * prints the public key. sign writes a detached signature next to a program file. stamp-version
 * rewrites a program file's version record in place. They share readFile, which throws with the
 * path and the reason when a file cannot be read, and writeFile, which goes through QSaveFile so
 * the target is either replaced whole with the given permissions or left untouched.
 */
#include "Commands.h"
#include "CommandLine.h"

#include "app/shell/Version.h"
#include "update/Signature.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

using cli::Arguments;
using cli::parse;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}

// Written whole or not at all, with `permissions`.
void writeFile(const QString &path, const QByteArray &data, QFile::Permissions permissions)
{
    QSaveFile file(path);
    // The permissions are set on the save file before commit, so they come with the file that
    // replaces the target. If any step fails, the error is thrown and the target is left as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.setPermissions(permissions)
        || !file.commit())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace

int keygenCommand(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {"--private-key"}, {}, 0);
    const QString path = QString::fromStdString(args.required("--private-key"));
    // A key already there may be the one the installed programs trust.
    if (QFileInfo::exists(path))
        throw std::runtime_error(path.toStdString() + " exists; not overwriting a signing key");
    const update::KeyPair pair = update::GenerateKeyPair();
    // The private key is readable and writable by its owner only, mode 0600.
    writeFile(path, pair.privateKeyPem, QFile::ReadOwner | QFile::WriteOwner);
    std::printf("%s\n", pair.publicKey.toLatin1().constData());
    return 0;
}

int signCommand(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {"--private-key"}, {}, 1);
    if (args.positional.empty())
        throw cli::UsageError("sign needs the program file");
    const QString key = QString::fromStdString(args.required("--private-key"));
    const QString program = QString::fromStdString(args.positional.front());
    const QByteArray signature = update::Sign(readFile(program), readFile(key));
    // The signature goes next to the program, its name formed by appending ".sig" (for example,
    // app becomes app.sig). It is written by the owner and readable by everyone, mode 0644.
    writeFile(program + QStringLiteral(".sig"), signature,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return 0;
}

int stampVersionCommand(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {}, {}, 2);
    if (args.positional.size() != 2)
        throw cli::UsageError("stamp-version needs the program file and the version");
    const QString program = QString::fromStdString(args.positional[0]);
    const QString text = QString::fromStdString(args.positional[1]);
    const QStringList parts = text.split(QLatin1Char('.'));
    bool valid = parts.size() == 4;
    for (const QString &part : parts) {
        bool ok = false;
        part.toInt(&ok);
        valid = valid && ok;
    }
    if (!valid)
        throw std::runtime_error("\"" + text.toStdString() + "\" is not a version A.B.C.D");
    QByteArray data = readFile(program);
    if (!StampVersionRecord(data, StringToVersion(text)))
        throw std::runtime_error(program.toStdString() + " has no version record");
    // The stamped bytes replace the program file, keeping the permissions it had.
    writeFile(program, data, QFileInfo(program).permissions());
    return 0;
}
