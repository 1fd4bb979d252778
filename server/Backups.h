// Progress backups: a player's snapshot stored under a one-time code, with no account. The
// snapshot's format and checks and the code alphabet are the protocol unit's (the game holds the
// same); this unit draws fresh codes and makes the code's digest, which is all the database keeps
// of it. Used by the rules (backup and restore answers) and the admin tool.
#pragma once

#include <string>

#include "protocol/Codes.h"
#include "protocol/Snapshot.h"

namespace glimzo::server {

using protocol::canonicalBackupCode;
using protocol::kBackupCodeLength;
using protocol::readSnapshot;
using protocol::Snapshot;
inline const char* const kBackupAlphabet = protocol::kBackupCodeAlphabet;
// The snapshot as its JSON text (an object with every member).
inline std::string writeSnapshot(const Snapshot& snapshot) { return protocol::snapshotJson(snapshot); }

// A fresh code drawn from the operating system's random generator (rejection-sampled, so every
// character is equally likely); empty when the generator failed.
std::string newBackupCode();
// The digest the database keys a backup by (hex SHA-256 of the canonical code): the codes
// themselves are never stored, and a lookup's timing tells nothing about them.
std::string backupCodeDigest(const std::string& code);
// Equal digests, compared in time that does not depend on where they differ.
bool sameDigest(const std::string& a, const std::string& b);

}  // namespace glimzo::server
