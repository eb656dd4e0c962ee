#pragma once

#include <QObject>

#include <utility>

// Declares an observable field: a read-only Q_PROPERTY with its change signal, the stored
// member with its initial value, and a private setter that stores first and then notifies,
// only when the value changed.
#define BRONTEL_OBSERVABLE(Type, name, setter, ...)                                                \
    Q_PROPERTY(Type name READ name NOTIFY name##Changed)                                           \
public:                                                                                            \
    const Type& name() const                                                                       \
    {                                                                                              \
        return m_##name;                                                                           \
    }                                                                                              \
    Q_SIGNAL void name##Changed();                                                                 \
                                                                                                   \
private:                                                                                           \
    void setter(Type value)                                                                        \
    {                                                                                              \
        if (m_##name == value)                                                                     \
            return;                                                                                \
        m_##name = std::move(value);                                                               \
        Q_EMIT name##Changed();                                                                    \
    }                                                                                              \
    Type m_##name{__VA_ARGS__};
