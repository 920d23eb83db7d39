#pragma once

#include <QString>

namespace zelvan {

// A new random identifier (UUID version 4) as 36 lower-case characters, drawn from the
// cryptographically secure generator; stored in the `uuid` column of enterprises,
// establishments and users.
QString genererUuidLocal();

} // namespace zelvan
