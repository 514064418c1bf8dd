// The sample game draws nothing, so this tree carries no Dear ImGui. This file
// stands where the library's main source lies in a full tree, which is what
// the launcher looks for to tell a complete tree from a partial one.
