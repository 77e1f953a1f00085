// vondra_core is assembled from the capability folders; this unit only anchors the target.
