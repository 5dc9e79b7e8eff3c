namespace GameTables
{
    // The request signature digest: the RFC 1321 suite, a digest byte below 16 inside the digest,
    // and text beyond ASCII.
    public static class Md5HexTable
    {
        static readonly string[,] cases =
        {
            { "", "d41d8cd98f00b204e9800998ecf8427e" },
            { "a", "0cc175b9c0f1b6a831c399e269772661" },
            { "abc", "900150983cd24fb0d6963f7d28e17f72" },
            { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
            { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
            { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
            { "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
            // Byte 7 of this digest is 0x01: its pair must read "01", not "1".
            { "646", "0ff39bbbf981ac0151d340c9aa40e63e" },
            { "\u00fc", "c03410a5204b21cd8229ff754688d743" },
            { "Flipper \u2013 Tisch \u00fc", "13d304e2a73f930c49d50e9f36e6b797" },
        };

        public static string Digests()
        {
            var rows = new Rows();
            for (int i = 0; i < cases.GetLength(0); i++)
                rows.Equal("'" + cases[i, 0] + "'", "digest", cases[i, 1], HashUtility.Md5Hex(cases[i, 0]));
            return rows.ToString();
        }
    }
}
