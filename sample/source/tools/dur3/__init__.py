"""Translation helpers of setup.py: the game's configuration, the C++ for the
recompiler's instructions, and the writing of the generated sources."""
