#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvan {

// What services check permission codes through; the security context implements it and
// tests give their own. `exiger` throws the refusal when the code is not granted.
class PermissionAuthorizer {
public:
    virtual ~PermissionAuthorizer() = default;
    // Whether the code is granted, without throwing (a page or a rule that only adapts).
    virtual bool peut(const QString& codePermission) const = 0;
    virtual void exiger(const QString& codePermission) = 0;
    // A number that moves on whenever what `peut` answers may have changed, so that a reader
    // can keep what it derived from the rights until then; 0 when the authorizer cannot tell,
    // and every answer must be asked again.
    virtual quint64 revisionDroits() const { return 0; }
};

} // namespace zelvan
