// The stacks of a launched program that crashed or hung, printed with the failure: such a
// failure may show once in many runs and not again when the test is run alone.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

namespace testing {

// Before the process starts: lets it leave a core file when it crashes (shells and CI runners
// often allow none), and keeps its id, which QProcess forgets once it has ended.
inline void preparePostmortem(QProcess& process)
{
    process.setChildProcessModifier([] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_CORE, &limit);
        }
    });
    QObject::connect(&process, &QProcess::started, &process,
                     [&process] { process.setProperty("postmortemPid", process.processId()); });
}

namespace postmortem {

// gdb's account of every thread, or nothing without gdb.
inline QString threads(const QStringList& target)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty()) {
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gdb, QStringList{"-batch", "-nx", "-iex", "set debuginfod enabled off", "-ex",
                                   "thread apply all bt 40"} +
                           target);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    QStringList lines = QString::fromLocal8Bit(process.readAll()).split(u'\n');
    // One line per thread as gdb finds it, and notes on the core's registers, tell nothing.
    lines.removeIf([](const QString& line) {
        return line.startsWith(u"[New LWP") || line.startsWith(u"warning: Section `.reg");
    });
    return lines.join(u'\n');
}

// Where the kernel leaves the core of a process started in `directory`: only a plain file
// name or path in core_pattern is followed, not a pipe to a collector.
inline QString coreFile(const QString& directory, qint64 pid)
{
    QFile patternFile(QStringLiteral("/proc/sys/kernel/core_pattern"));
    if (!patternFile.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString pattern = QString::fromUtf8(patternFile.readAll()).trimmed();
    if (pattern.isEmpty() || pattern.startsWith(u'|') || pattern.contains(u'%')) {
        return {};
    }
    QFile usesPid(QStringLiteral("/proc/sys/kernel/core_uses_pid"));
    const bool withPid = usesPid.open(QIODevice::ReadOnly) && usesPid.readAll().trimmed() == "1";
    return QDir(directory).absoluteFilePath(pattern) +
           (withPid ? QStringLiteral(".%1").arg(pid) : QString());
}

inline void print(qint64 pid, const char* what, const QString& stacks)
{
    std::fprintf(stderr, "--- the program (pid %lld) %s; its threads:\n%s---\n",
                 static_cast<long long>(pid), what, qPrintable(stacks));
    std::fflush(stderr);
}

} // namespace postmortem

// Prints the threads of `executable` run by `process`, once per process: attached to while it
// still runs (it did not exit in time, or the case failed), or from its core file when it died
// by a signal. A process that exited, or left no core, goes unremarked.
inline void showStacks(QProcess& process, const QString& executable)
{
    const char* shown = "postmortemShown";
    if (process.property(shown).toBool()) {
        return;
    }
    if (process.state() != QProcess::NotRunning) {
        const qint64 pid = process.processId();
        // The process may be a launcher (setpriv) that has not become the program yet.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() !=
            QFileInfo(executable).canonicalFilePath()) {
            return;
        }
        process.setProperty(shown, true);
        if (const QString stacks = postmortem::threads({"-p", QString::number(pid)});
            !stacks.isEmpty()) {
            postmortem::print(pid, "was still running", stacks);
        }
        return;
    }
    if (process.exitStatus() != QProcess::CrashExit ||
        !process.property("postmortemPid").isValid()) {
        return;
    }
    const QString directory =
        process.workingDirectory().isEmpty() ? QDir::currentPath() : process.workingDirectory();
    const qint64 pid = process.property("postmortemPid").toLongLong();
    const QString core = postmortem::coreFile(directory, pid);
    if (core.isEmpty() || !QFileInfo::exists(core)) {
        return;
    }
    const QString stacks = postmortem::threads({executable, core});
    // Another program's crash in the same directory left its core under the same name.
    if (!stacks.contains(QStringLiteral("(LWP %1)").arg(pid))) {
        return;
    }
    QFile::remove(core);
    process.setProperty(shown, true);
    postmortem::print(pid, qPrintable(QStringLiteral("died of signal %1").arg(process.exitCode())),
                      stacks);
}

// For a case that failed: how each of its programs that is gone ended, unless its stacks said
// so already. A program that quit by itself can be what a later step of the case missed.
inline void showEnd(const QProcess& process)
{
    const QVariant pid = process.property("postmortemPid");
    if (process.state() != QProcess::NotRunning || !pid.isValid() ||
        process.property("postmortemShown").toBool()) {
        return;
    }
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    std::fprintf(stderr, "--- %s (pid %lld) had ended %s %d\n",
                 qPrintable(QFileInfo(process.program()).fileName()), pid.toLongLong(),
                 crashed ? "by signal" : "with status", process.exitCode());
    std::fflush(stderr);
}

// For a program of a case that is ending, before it is killed: its stacks where it crashed,
// or where it still runs when the case failed and may be what stalled it, and how it ended.
inline void showWhatHappened(QProcess& process, const QString& executable)
{
    if (process.state() == QProcess::NotRunning || QTest::currentTestFailed()) {
        showStacks(process, executable);
    }
    if (QTest::currentTestFailed()) {
        showEnd(process);
    }
}

} // namespace testing
