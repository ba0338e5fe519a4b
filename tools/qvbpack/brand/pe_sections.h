// The parts of a Windows program image that a new resource section touches: the section
// table, the optional header's sizes and data directories. Everything is read from and
// written to the image's bytes in memory.
//
// A new resource tree rarely has the old one's size. The section that holds it grows or
// shrinks in place, and what follows it moves: that is sound only for a section whose
// contents nothing addresses but a data directory entry, which is true of the base
// relocations, the one section MinGW's linker puts behind the resources. Any other layout
// (another section behind the resources, a directory pointing into the moved part, a
// signature, bytes behind the last section, a symbol table) is refused with what it is,
// never guessed at.
#pragma once

#include <cstdint>
#include <string>

#include "brand/resource_tree.h"

namespace qvbpack::brand {

// Reads the resource tree of image. False with the reason in error when image is no PE
// image; true with an empty tree when the image has no resources.
bool ReadImageResources(const std::string& image, ResourceTree& tree, std::string& error);

// Where the program image of a file ends (past the last section's bytes), from the file's
// first bytes, which must hold the headers and the section table. False for no PE image.
bool ProgramImageEnd(const std::string& headers, std::uint64_t& end);

// The image with tree as its resources: the resource section rewritten, the sections behind
// it moved, SizeOfImage, SizeOfInitializedData, the resource and relocation directories made
// to fit. Every other byte stays as it was, the CheckSum field too: the image is only ever the
// front of a title, whose checksum the title writer computes over the whole file. False with
// the reason in error for a layout that cannot be rewritten safely (see above).
bool ReplaceImageResources(const std::string& image, const ResourceTree& tree, std::string& out, std::string& error);

}  // namespace qvbpack::brand
