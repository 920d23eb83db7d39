#pragma once

#include "core/enterprise_context.h"

#include <QObject>
#include <mutex>
#include <optional>

namespace zelvan {

// The published active pair that screens follow. Every replacement tells the listeners,
// except setting "absent" when nothing is published.
class EnterpriseContextNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<EnterpriseContext> value() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void setValue(const std::optional<EnterpriseContext>& value) {
        {
            std::lock_guard lock(m_mutex);
            if (!value && !m_value) {
                return;
            }
            m_value = value;
        }
        emit changed();
    }

signals:
    void changed();

private:
    mutable std::mutex m_mutex;
    std::optional<EnterpriseContext> m_value;
};

} // namespace zelvan
