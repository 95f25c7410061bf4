/*
 * Each listed variable's earlier value and whether it was set at all are recorded before it is
 * changed. The destructor replays those records backwards, so a name listed twice ends with the
 * value it had before its first entry. Copying is deleted so the restore runs only once.
 */
#pragma once
// Sets environment variables for one test and puts the old values back afterwards.

#include <initializer_list>
#include <utility>
#include <vector>

#include <QByteArray>

namespace orvens::testing {

class ScopedEnvironment {
public:
    // A null value unsets the variable.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values)
    {
        for (const auto& [name, value] : values) {
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive the object, as a string literal does.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> saved_;
};

}  // namespace orvens::testing
