#pragma once

#include <QString>

namespace zelvan {

// What services check permission codes through; the security context implements it and
// tests give their own. `exiger` throws the refusal when the code is not granted.
class PermissionAuthorizer {
public:
    virtual ~PermissionAuthorizer() = default;
    virtual void exiger(const QString& codePermission) = 0;
};

} // namespace zelvan
