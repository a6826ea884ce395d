// Tests of the ID3DXMesh object (written next).
