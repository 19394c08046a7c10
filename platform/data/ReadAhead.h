#pragma once
// Reading ahead, on a thread of its own, the parts of the file that the user's first searches will
// read. After a reboot, or once the system has let a large firm's file go from its cache, a search
// reads the pages it needs from the disk one at a time, each where the last one sent it, and waits
// for each. Read ahead while the user logs in, in the order they lie in the file, those pages are in
// the system's cache when the first search comes.

#include <QString>
#include <QStringList>
#include <thread>

namespace data {

class ReadAhead {
public:
    ReadAhead() = default;
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts reading every page of the tables named and of their indexes, the tables in the order
    // given, on a connection of its own to the file at `path` (read only). Returns at once; a
    // reading still under way is stopped first.
    void start(const QString& path, const QStringList& tables);
    // Stops the reading between two pages, and waits for its thread.
    void stop();
    // Waits for the reading to end by itself.
    void wait();

private:
    std::jthread reader_;
};

} // namespace data
