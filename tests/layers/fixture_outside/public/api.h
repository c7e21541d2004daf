// A header beyond the tree that it may include.
#pragma once
