#pragma once
// The A* area network (placeholder of the AI's path finding): the property-data loader hands it a
// version-13 file's header; the import is counted. Background job thread (level load).

struct BPDHeader;

namespace AIPathFinding {
// Takes over the area network of the header (0x58..0x6C): it patches that section itself.
void ImportAreaPathNodeNetwork(BPDHeader* header);
extern int g_imports;
} // namespace AIPathFinding
