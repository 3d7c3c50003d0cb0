// A header of the lower layer that the higher one keeps out.
#pragma once
